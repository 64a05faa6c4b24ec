// The scalar kernels and the x87 parts of the SSE kernels rely on the x87 unit rounding every partial
// sum to double precision (53-bit significand). A Windows runtime sets that precision when it loads a
// library; mingw-w64's start-up and Linux leave the loading thread at 64 bits, which can round a sum
// differently. So the library sets it at load, once, on the loading thread, as that runtime would; the
// kernels themselves never touch the control word. On x86-64 doubles use SSE2 and need nothing.
#if defined(__i386__)

namespace {

__attribute__((constructor)) void set_x87_double_precision() {
  unsigned short control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  control = static_cast<unsigned short>((control & ~0x0300u) | 0x0200u);  // precision control: 53 bits
  __asm__ volatile("fldcw %0" : : "m"(control));
}

}  // namespace

#endif
