#include "SharedMemory.h"

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <ostream>
#include <vector>

#include "FileDescriptor.h"

namespace {

// True while the segment exists and is not marked for removal.
bool Exists(int id) {
  shmid_ds info{};
  return ::shmctl(id, IPC_STAT, &info) == 0 && (info.shm_perm.mode & SHM_DEST) == 0;
}

// A forked child of the test that made Count segments and has ended, not
// collected: what the keeper finds once x11vnc has gone. The child is
// collected and every segment of it removed when the owner goes away.
class TEndedCreator {
 public:
  explicit TEndedCreator(int Count) {
    TPipe ids;
    if (!MakePipe(ids)) {
      throw std::runtime_error("no pipe");
    }
    FPid = ::fork();
    if (FPid == 0) {
      for (int i = 0; i < Count; ++i) {
        const int id = ::shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
        (void)!::write(ids.WriteEnd.Get(), &id, sizeof id);
      }
      ::_exit(0);
    }
    ids.WriteEnd.Close();
    int id = 0;
    while (::read(ids.ReadEnd.Get(), &id, sizeof id) == static_cast<ssize_t>(sizeof id)) {
      FIds.push_back(id);
    }
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(FPid), &info, WEXITED | WNOWAIT);
  }
  ~TEndedCreator() {
    for (int id : FIds) {
      ::shmctl(id, IPC_RMID, nullptr);
    }
    ::waitpid(FPid, nullptr, 0);
  }
  TEndedCreator(const TEndedCreator&) = delete;
  TEndedCreator& operator=(const TEndedCreator&) = delete;

  pid_t Pid() const { return FPid; }
  const std::vector<int>& Ids() const { return FIds; }

 private:
  pid_t FPid = -1;
  std::vector<int> FIds;
};

// A segment of the test's own, removed on the way out.
struct TOwnSegment {
  TOwnSegment() : Id(::shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600)) {}
  ~TOwnSegment() { ::shmctl(Id, IPC_RMID, nullptr); }
  TOwnSegment(const TOwnSegment&) = delete;
  TOwnSegment& operator=(const TOwnSegment&) = delete;
  int Id;
};

TEST(SharedMemory, RemovesTheEndedCreatorsSegmentsAndNoOthers) {
  const std::time_t before = std::time(nullptr);
  TOwnSegment own;
  TEndedCreator creator(3);
  TEndedCreator other(2);
  ASSERT_GE(own.Id, 0);
  ASSERT_EQ(creator.Ids().size(), 3u);
  ASSERT_EQ(other.Ids().size(), 2u);

  EXPECT_EQ(RemoveSegmentsOf(creator.Pid(), ::geteuid(), before), 3u);
  for (int id : creator.Ids()) {
    EXPECT_FALSE(Exists(id)) << id;
  }
  for (int id : other.Ids()) {
    EXPECT_TRUE(Exists(id)) << id;
  }
  EXPECT_TRUE(Exists(own.Id));
  // Nothing of it is left to remove.
  EXPECT_EQ(RemoveSegmentsOf(creator.Pid(), ::geteuid(), before), 0u);
}

// The segment the X server still has attached: removal marks it, and it
// goes when the last mapping goes.
TEST(SharedMemory, AnAttachedSegmentGoesWhenItIsLetGo) {
  TEndedCreator creator(1);
  ASSERT_EQ(creator.Ids().size(), 1u);
  const int id = creator.Ids().front();
  void* mapping = ::shmat(id, nullptr, SHM_RDONLY);
  ASSERT_NE(mapping, reinterpret_cast<void*>(-1));

  EXPECT_EQ(RemoveSegmentsOf(creator.Pid(), ::geteuid(), 0), 1u);
  shmid_ds info{};
  ASSERT_EQ(::shmctl(id, IPC_STAT, &info), 0);
  EXPECT_NE(info.shm_perm.mode & SHM_DEST, 0u);
  // Marked once is enough: it is not counted again.
  EXPECT_EQ(RemoveSegmentsOf(creator.Pid(), ::geteuid(), 0), 0u);
  ::shmdt(mapping);
  EXPECT_NE(::shmctl(id, IPC_STAT, &info), 0);
}

// What spares a segment of the ended creator.
struct TSpared {
  const char* Name;
  long NotBeforeFromNow;                     // seconds
  bool OwnerChanged;                         // the segment given to the user 65534 (root only)
  enum TAsk { Own, Another, NewOwner } Ask;  // the user asked for
};

void PrintTo(const TSpared& c, std::ostream* out) {
  *out << c.Name;
}

class SharedMemorySpares : public testing::TestWithParam<TSpared> {};

TEST_P(SharedMemorySpares, ASegmentThatIsNotThatRunsOwn) {
  constexpr uid_t KNewOwner = 65534;
  if (GetParam().OwnerChanged && ::geteuid() != 0) {
    GTEST_SKIP() << "giving a segment to another owner needs root";
  }
  TEndedCreator creator(1);
  ASSERT_EQ(creator.Ids().size(), 1u);
  const int id = creator.Ids().front();
  if (GetParam().OwnerChanged) {
    shmid_ds info{};
    ASSERT_EQ(::shmctl(id, IPC_STAT, &info), 0);
    info.shm_perm.uid = KNewOwner;
    ASSERT_EQ(::shmctl(id, IPC_SET, &info), 0);
  }
  const uid_t user = GetParam().Ask == TSpared::Own       ? ::geteuid()
                     : GetParam().Ask == TSpared::Another ? ::geteuid() + 1
                                                          : KNewOwner;
  EXPECT_EQ(RemoveSegmentsOf(creator.Pid(), user, std::time(nullptr) + GetParam().NotBeforeFromNow),
            0u);
  EXPECT_TRUE(Exists(id));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SharedMemorySpares,
    testing::Values(TSpared{"MadeBeforeTheRunStarted", 60, false, TSpared::Own},
                    TSpared{"OfAnotherUser", -60, false, TSpared::Another},
                    // Owned by another user now, made by ours.
                    TSpared{"GivenToAnotherOwner", -60, true, TSpared::Own},
                    // Owned by the user asked for, but not made by that user.
                    TSpared{"MadeByAnotherUser", -60, true, TSpared::NewOwner}),
    [](const testing::TestParamInfo<TSpared>& param) { return std::string(param.param.Name); });

}  // namespace
