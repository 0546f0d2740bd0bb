#pragma once

// The stand-in ends with the tool that started it.

// Asks the kernel to send Signal to this process when its parent ends
// (PR_SET_PDEATHSIG). False when the parent had gone already, before the
// request could watch it: then no signal will ever come, and the caller
// must end by itself.
bool EndWithParent(int Signal);
