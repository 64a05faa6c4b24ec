// The exception guard of os_supports_sse(), reachable by tests with an instruction that faults on
// every processor, and with probes of their own.
#pragma once

// Runs one ud2 under the guard os_supports_sse() uses for its xorps: false, always, and the program
// carries on with its x87 control word as it was.
bool guarded_ud2_completes();

// Calls `probe` under the same guard: false where its first instruction faults on the calling
// thread, which then carries on as if the probe had returned; true where it returns.
bool guarded_probe_completes(void (*probe)());
