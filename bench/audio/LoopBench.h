// The loop modes of bench_live (LoopBench.cpp, RoutineBench.cpp): they play through the system's
// default device and record the sound server's default sink with parec.
#pragma once

namespace brivano::bench {

// A 2.000 s passage looped `passes` times at tempo 0, -30 and +30. 0 when every period is within
// 5 ms, no silence is longer than 5 ms and no frame came late.
int benchLoopSeam(int passes);
// Positions taken at the moments 3.37 s and 5.81 s heard, set as the loop. 0 when the loop heard
// starts and ends within 10 ms of those moments.
int benchLoopPoints();
// The practice routine on a 2.000 s passage (RoutineBench.cpp): pause and count-in over `passes`
// passes, then the speed trainer. 0 when the clicks and the passages lie where they should.
int benchRoutine(int passes);

} // namespace brivano::bench
