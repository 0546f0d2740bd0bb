/*
 * Tests the descriptor owner and the pipe streams built on it. MakePipe gives two close-on-exec
 * ends, which TStreamPair moves into a reader and a writer stream. Resetting Writer closes the
 * write end, which is how a test makes the reader see end of file. The tests cover byte counts,
 * ReadByte raising EPipeStream, end of file, Discard and Read not blocking, and writing with no
 * reader.
 */
#include "PipeStream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "FileDescriptor.h"

namespace {

struct TStreamPair {
  TStreamPair() {
    TPipe pipe;
    EXPECT_TRUE(MakePipe(pipe));
    Reader = std::make_unique<TInputPipeStream>(std::move(pipe.ReadEnd));
    Writer = std::make_unique<TOutputPipeStream>(std::move(pipe.WriteEnd));
  }
  std::unique_ptr<TInputPipeStream> Reader;
  std::unique_ptr<TOutputPipeStream> Writer;
};

TEST(FileDescriptor, OwnsMovesAndClosesOnce) {
  TPipe pipe;
  ASSERT_TRUE(MakePipe(pipe));
  EXPECT_EQ(::fcntl(pipe.ReadEnd.Get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(::fcntl(pipe.WriteEnd.Get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  int fd = pipe.ReadEnd.Get();
  TFileDescriptor moved(std::move(pipe.ReadEnd));
  EXPECT_FALSE(pipe.ReadEnd.Valid());
  EXPECT_EQ(moved.Get(), fd);
  // A second Close does nothing. Afterwards fcntl fails on the old number, so it really was
  // closed.
  moved.Close();
  moved.Close();
  EXPECT_FALSE(moved.Valid());
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  // Release gives up ownership, so the number stays open and the test closes it by hand.
  int released = pipe.WriteEnd.Release();
  EXPECT_FALSE(pipe.WriteEnd.Valid());
  EXPECT_NE(::fcntl(released, F_GETFD), -1);
  ::close(released);
}

TEST(InputPipeStream, BytesAvailableCountsWhatThePipeHolds) {
  TStreamPair pair;
  EXPECT_EQ(pair.Reader->NumBytesAvailable(), 0u);
  pair.Writer->Write("hello");
  EXPECT_EQ(pair.Reader->NumBytesAvailable(), 5u);
  EXPECT_EQ(pair.Reader->ReadByte(), 'h');
  EXPECT_EQ(pair.Reader->NumBytesAvailable(), 4u);
  pair.Writer.reset();
  // Bytes already in the pipe stay countable after the writer is gone.
  EXPECT_EQ(pair.Reader->NumBytesAvailable(), 4u);
}

TEST(InputPipeStream, BytesAvailableIsZeroAtEndOfFileAndOnFailure) {
  TStreamPair pair;
  pair.Writer.reset();
  EXPECT_EQ(pair.Reader->NumBytesAvailable(), 0u);
  // A default TFileDescriptor holds no descriptor, and counts as empty.
  TInputPipeStream closed{TFileDescriptor()};
  EXPECT_EQ(closed.NumBytesAvailable(), 0u);
  // A descriptor that is no pipe: the request fails and counts as empty.
  TInputPipeStream notAPipe{TFileDescriptor(::open("/", O_RDONLY | O_CLOEXEC))};
  EXPECT_EQ(notAPipe.NumBytesAvailable(), 0u);
}

TEST(InputPipeStream, ReadByteRaisesWhenNoByteComes) {
  TStreamPair pair;
  // The length 2 is needed, since the literal would otherwise stop at the \0. The second read
  // gives 255 with no sign extension, and the third finds the pipe empty and closed, so it raises.
  pair.Writer->Write(std::string("\0\xff", 2));
  pair.Writer.reset();
  EXPECT_EQ(pair.Reader->ReadByte(), 0);
  EXPECT_EQ(pair.Reader->ReadByte(), 0xff);
  EXPECT_THROW(pair.Reader->ReadByte(), EPipeStream);
  TInputPipeStream closed{TFileDescriptor()};
  EXPECT_THROW(closed.ReadByte(), EPipeStream);
}

TEST(InputPipeStream, EndOfFileOnlyOnceTheWriterIsGoneAndThePipeIsEmpty) {
  TStreamPair pair;
  // An empty pipe whose writer is alive is not at its end, and the answer comes back at once.
  EXPECT_FALSE(pair.Reader->AtEndOfFile());  // quiet, not ended: and it did not wait
  pair.Writer->Write("x");
  pair.Writer.reset();
  EXPECT_FALSE(pair.Reader->AtEndOfFile());
  pair.Reader->ReadByte();
  EXPECT_TRUE(pair.Reader->AtEndOfFile());
}

TEST(InputPipeStream, DiscardDropsWhatIsThereWithoutWaiting) {
  TStreamPair pair;
  EXPECT_EQ(pair.Reader->Discard(), 0u);  // would hang if it read an empty pipe
  // 50000 bytes stay under the 64 KiB default pipe capacity on Linux, so Write returns without
  // anyone reading.
  const std::string data(50000, 'z');
  pair.Writer->Write(data);
  EXPECT_EQ(pair.Reader->Discard(), data.size());
  EXPECT_EQ(pair.Reader->NumBytesAvailable(), 0u);
  pair.Writer->Write("ab");
  char buffer[8];
  // Read returns the 2 bytes that are there instead of waiting for 8. Once the writer is gone it
  // returns 0.
  EXPECT_EQ(pair.Reader->Read(buffer, sizeof buffer), 2u);
  pair.Writer.reset();
  EXPECT_EQ(pair.Reader->Read(buffer, sizeof buffer), 0u);
}

TEST(OutputPipeStream, WriteToAPipeWithNoReaderRaises) {
  TStreamPair pair;
  pair.Reader.reset();
  // SIGPIPE is ignored so that the write fails with an error instead of killing the test process.
  // The previous action is put back afterwards.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  EXPECT_THROW(pair.Writer->Write("x"), EPipeStream);
  ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
