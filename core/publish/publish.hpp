// Publishing a run's files into the user's folder: the set appears whole or not at all, a failed
// run leaves the folder as it was, and the folder is checked before any work is done.
#pragma once

#include <sys/types.h>

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vardel::publish {

/// One file of the set: its path below the folder, with '/' between names ("config.yaml",
/// "cl/genesis.ssz", "keys/teku/keys/0x….json").
using FileName = std::string_view;

/// The modes of the set's files and of the subfolders it makes, unless added with others.
inline constexpr mode_t FILE_MODE = 0644;
inline constexpr mode_t FOLDER_MODE = 0755;

/// The identity of a file or folder, as the kernel tells them apart.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

/// The configuration a run reads: the file itself and every folder that holds it, up to the
/// root. A run never writes over any of them.
struct Source {
    std::string path;
    std::vector<FileId> file_and_folders;
};

/// The identities of `path` and of the folders above it. Throws vardel::Failure naming the path
/// when it cannot be read.
Source source_of(const std::string& path);

/// The folder a run publishes into, made ready before the run's work begins, and the set of
/// files written into it.
///
/// The constructor creates the folder and its subfolders where missing, and checks that the
/// folder can take the set: it is a folder, it can be written (a file is made there and
/// removed), each name of the set is missing or a file that a rename can replace, and neither
/// the folder nor any name of the set is `source`'s file or one of its folders. Each file is
/// then written under a temporary name of its own (created with O_EXCL, so a name that exists
/// is never used), and commit() flushes them (syncfs) and swaps the whole set in: with the folder
/// locked (flock) against other runs, each name is exchanged with its new file (renameat2
/// RENAME_EXCHANGE) and the files it held are removed afterwards. A set not committed, or a commit
/// that fails, removes exactly the names this run created and leaves every file of the folder as it
/// was.
class Folder {
public:
    /// Throws vardel::Failure naming the path and the reason when the folder cannot take the set.
    Folder(const std::string& path, std::span<const FileName> names, const Source& source);
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    /// Adds `folder`, below the folder, to the set's subfolders: made with `mode` where missing
    /// (missing parents with FOLDER_MODE), checked as the constructor checks the set's folders.
    /// A folder that exists with permission bits beyond `mode` loses them when the set is
    /// committed, never before: a folder that holds secrets must not stay readable by others.
    void add_folder(std::string_view folder, mode_t mode);

    /// Adds `name` to the set, its new file created with `mode` (less the umask), checked as the
    /// constructor checks the set's names. Throws vardel::Failure as the constructor does.
    void add_file(FileName name, mode_t mode);

    /// Writes `bytes` as the new content of `name`, one of the set; commit() flushes it to the
    /// disk before any name leads to it.
    void write(FileName name, std::string_view bytes);

    /// Puts every file written in place at once. Every name of the set must have been written.
    void commit();

private:
    struct Entry {
        std::string name;       ///< below the folder
        std::string temporary;  ///< below the folder, once written
        mode_t mode = FILE_MODE;
        bool published = false;
    };
    /// An existing folder of the set and the mode it is narrowed to on commit.
    struct Narrowed {
        std::string folder;
        mode_t mode = 0;
    };

    Entry& entry_of(FileName name);
    std::string shown(std::string_view name) const;
    void check_folder(const std::string& folder, mode_t mode);
    void check_name(const Entry& entry);
    void sync_file_systems() const;
    void undo_swaps(std::size_t count) noexcept;
    void remove_created() noexcept;

    std::string path_;
    Source source_;
    int fd_ = -1;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> entry_index_;  ///< name to its place in entries_
    std::vector<std::string> folders_;                          ///< the set's subfolders
    std::unordered_set<std::string> folder_set_;                ///< the same, to look up
    std::vector<Narrowed> narrowed_;
    std::vector<dev_t> devices_;                ///< the file systems the set is written on
    std::vector<std::string> sync_points_;      ///< a folder of the set on each of them
    std::vector<std::string> created_folders_;  ///< those this run created, in creation order
    std::vector<std::string> created_parents_;  ///< absolute, the folder itself last
    bool committed_ = false;
};

}  // namespace vardel::publish
