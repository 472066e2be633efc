#ifndef OSPREYSETUP_UNINSTALL_PARKING_NAMES_H_
#define OSPREYSETUP_UNINSTALL_PARKING_NAMES_H_

#include <map>
#include <set>
#include <string>

#include "base/file_path.h"

namespace uninstall {

// Chooses parking names ("~<stem>_<n><ext>") exactly as
// setup::MakeRemoveTarget does, but answers its name probes from memory:
// each directory used as a parking place is listed once, on first use, and
// the caller reports every change it makes there. A probe on the disk costs
// about as much as deleting a file; a probe here costs nothing.
//
// Names are compared as the file system compares them, without regard to
// case. Changes made by other processes are not seen; the parking
// directory is made by the uninstaller and only administrators may write
// into it.
class ParkingNames {
 public:
  ParkingNames();
  ~ParkingNames();

  // As setup::MakeRemoveTarget: false when |source| does not exist or no
  // number is free; else the first free name (the numbers in use assumed
  // to be 1, 2, ... without gaps) in |temp_dir| when that has the same root
  // as |source|, else beside |source|. |is_dir| tells whether |source| is a
  // directory.
  bool MakeRemoveTarget(const base::FilePath& source,
                        const base::FilePath& temp_dir, base::FilePath* target,
                        bool* is_dir);

  // |path| has been made (something was moved there).
  void Added(const base::FilePath& path);
  // |path| (and, for a directory, everything below it) has been deleted or
  // moved away. Its name stays taken while it is still there (a file open
  // elsewhere lingers until it is closed); directories listed at or below
  // it are listed again when next used.
  void Removed(const base::FilePath& path);

 private:
  typedef std::set<std::wstring> NameSet;

  // The names in |dir|, listed on first use.
  NameSet* Listing(const base::FilePath& dir);
  // The names in |dir| if it has been listed, else NULL.
  NameSet* FindListing(const base::FilePath& dir);

  // Folded directory path -> folded names in it.
  std::map<std::wstring, NameSet> listings_;

  ParkingNames(const ParkingNames&) = delete;
  ParkingNames& operator=(const ParkingNames&) = delete;
};

}  // namespace uninstall

#endif  // OSPREYSETUP_UNINSTALL_PARKING_NAMES_H_
