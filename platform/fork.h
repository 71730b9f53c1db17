// SPDX-License-Identifier: Apache-2.0 OR MIT
// Handlers run around fork(), on the systems that have it.
#pragma once

namespace tamok::platform {

// Registers prepare (in the parent, before the fork), parent (in the parent,
// after it) and child (in the child, after it), as pthread_atfork does.
// Where processes are never copied (Windows) there is nothing to guard and
// this does nothing. Returns 0, or the error number of the registration.
int at_fork(void (*prepare)(), void (*parent)(), void (*child)());

}  // namespace tamok::platform
