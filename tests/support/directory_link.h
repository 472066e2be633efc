#ifndef TESTS_SUPPORT_DIRECTORY_LINK_H_
#define TESTS_SUPPORT_DIRECTORY_LINK_H_

#include <string>

#include "base/file_path.h"

namespace test_support {

// A directory link made the way this platform can make one. Under Wine
// (which has no CreateSymbolicLinkW and no junctions) it is a Unix symbolic
// link made with ln, which Wine reports as a directory with a reparse point;
// on Windows a directory symbolic link. The link goes with the object: the
// deletions under test may not be able to remove it (Wine cannot remove a
// Unix link, it only reaches what the link points to).
class DirectoryLink {
 public:
  DirectoryLink(const base::FilePath& link, const base::FilePath& target);
  ~DirectoryLink();

  bool made() const { return made_; }

 private:
  // Wine starts a Unix program named by its Windows path (Z: is /), but
  // hands back no handle to wait on: waits until the link is there, or
  // gone.
  bool RunUnix(const std::wstring& command_line, bool link_expected);

  // Whether the link's own attributes can be read: also while its
  // directory cannot be listed (a deletion under test holds it open).
  bool LinkAttributesSeen() const;

  // Whether the link's name is in its directory's listing.
  bool LinkListed() const;

  base::FilePath link_;
  bool made_ = false;

  DirectoryLink(const DirectoryLink&) = delete;
  DirectoryLink& operator=(const DirectoryLink&) = delete;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_DIRECTORY_LINK_H_
