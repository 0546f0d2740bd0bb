/*
 * Checks FindX11vnc's search of a colon-separated list of folders. It must return the first entry
 * whose x11vnc is runnable and skip relative entries, even ones that name a folder holding it. It
 * must find nothing for an empty folder, an empty string or a null pointer.
 */
#include "X11vncLocation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "ProcessTestSupport.h"

namespace {

using testsupport::TTempDir;

TEST(X11vncLocation, FirstRunnableInPathOrder) {
  TTempDir first;
  TTempDir second;
  TTempDir third;
  // Mode 0644 leaves this copy without execute permission, so the search must pass over the first
  // folder.
  first.Write("x11vnc", "not runnable\n", 0644);
  second.Write("x11vnc", "#!/bin/sh\n", 0755);
  third.Write("x11vnc", "#!/bin/sh\n", 0755);
  // Both the second and the third folder hold a runnable copy, so the expected answer proves the
  // search stops at the first match.
  const std::string path = first.Path() + ":" + second.Path() + ":" + third.Path();
  EXPECT_EQ(FindX11vnc(path.c_str()), second.File("x11vnc"));
}

TEST(X11vncLocation, NeverTheCurrentDirectory) {
  TTempDir dir;
  dir.Write("x11vnc", "#!/bin/sh\n", 0755);
  const std::string name = dir.Path().substr(dir.Path().rfind('/') + 1);
  // From inside the folder, the empty entry, "." and "../<folder>" all
  // name it; none of them counts.
  const std::string relative = "::.:../" + name;
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  // Both searches run while the folder itself is the current directory. The results are kept and
  // checked only after the old directory is restored.
  ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  const std::optional<std::string> found = FindX11vnc(relative.c_str());
  // The same relative entries followed by the absolute path show that the folder is found once it
  // is named absolutely.
  const std::string absolute = relative + ":" + dir.Path();
  const std::optional<std::string> foundAbsolute = FindX11vnc(absolute.c_str());
  ASSERT_EQ(::chdir(here), 0);
  EXPECT_EQ(found, std::nullopt);
  EXPECT_EQ(foundAbsolute, dir.File("x11vnc"));
}

TEST(X11vncLocation, NothingFound) {
  TTempDir empty;
  EXPECT_EQ(FindX11vnc(empty.Path().c_str()), std::nullopt);
  EXPECT_EQ(FindX11vnc(""), std::nullopt);
  EXPECT_EQ(FindX11vnc(nullptr), std::nullopt);
}

}  // namespace
