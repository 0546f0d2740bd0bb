#include "SharedMemory.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

// The segment at Index of the kernel's table into Info: its ID, or -1 for
// an unused index or one we may not read. SHM_STAT needs read permission;
// SHM_STAT_ANY (Linux 4.17) does not, for a segment whose mode forbids even
// its owner to read it.
int SegmentAt(int Index, shmid_ds& Info) {
  int id = ::shmctl(Index, SHM_STAT, &Info);
#ifdef SHM_STAT_ANY
  if (id < 0) {
    id = ::shmctl(Index, SHM_STAT_ANY, &Info);
  }
#endif
  return id;
}

}  // namespace

std::size_t RemoveSegmentsOf(pid_t Creator, uid_t User, std::time_t NotBefore) {
  shm_info usage{};
  // SHM_INFO answers with the highest index in use of the kernel's table;
  // the table may hold gaps below it.
  const int highest = ::shmctl(0, SHM_INFO, reinterpret_cast<shmid_ds*>(&usage));
  std::size_t removed = 0;
  for (int index = 0; index <= highest; ++index) {
    shmid_ds info{};
    const int id = SegmentAt(index, info);
    if (id < 0 || info.shm_cpid != Creator || info.shm_perm.uid != User ||
        info.shm_perm.cuid != User || info.shm_ctime < NotBefore ||
        (info.shm_perm.mode & SHM_DEST) != 0) {
      continue;
    }
    if (::shmctl(id, IPC_RMID, nullptr) == 0) {
      ++removed;
    }
  }
  return removed;
}
