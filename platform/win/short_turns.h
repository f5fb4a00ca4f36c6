// Short scheduler turns for the threads that a waiting thread hands its work to.
#pragma once

namespace win {

// 'AskShortTurns()' - asks the system's fair scheduler for short turns for the calling thread
// (a 0.1 ms slice at its policy and nice value), not passed on to the programs and threads it
// starts. A woken thread with a shorter slice than the one running takes the processor at
// once; with the default slice a helper thread woken onto the processor of a program that has
// just started (a launcher loading) waited there until that program's turn ended, a millisecond
// and more, while the window's thread waited for the helper. Kernels without custom slices
// ignore the slice; a refusal leaves the thread as it was; real-time and idle threads are left
// as they are.
void AskShortTurns();

}  // namespace win
