#!/bin/sh
# The AVX2-compiled objects of veltrane_avx2 share no code with the rest of the program. An inline function
# or template that such an object emits as a weak symbol could be the copy the linker keeps for
# every caller, and then run on a processor without AVX2; so those objects may define strong symbols
# of their own alone.
#   avx2_code_stays_private.sh NM ENGINE_ARCHIVE
set -e
nm=$1
archive=$2
members=$("$nm" -A "$archive" | grep -Ec '_avx2\.cpp\.o(bj)?:' || true)
if [ "$members" -eq 0 ]; then
  echo "no AVX2 objects in $archive" >&2
  exit 1
fi
shared=$("$nm" -A -C "$archive" | grep -E '_avx2\.cpp\.o(bj)?:' | grep -E ' [WVuvw] ' || true)
if [ -n "$shared" ]; then
  echo "AVX2 objects define symbols another object may share:" >&2
  echo "$shared" >&2
  exit 1
fi
