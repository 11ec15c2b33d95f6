#pragma once
// The process's memory as the allocator holds it.

namespace tessaryn::host {

// Hands back to the system the pages of memory the allocator holds free.
// Freed blocks in the middle of its heaps stay mapped otherwise, so that a
// burst of work leaves the process at its peak long after it ended. Costs a
// walk over the free blocks: for the end of a burst, not after every free.
void return_free_memory();

}  // namespace tessaryn::host
