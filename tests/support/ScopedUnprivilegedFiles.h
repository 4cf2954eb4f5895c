#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/fsuid.h>
#include <unistd.h>

namespace kestrum::test
{
// File permissions checked on this thread as an ordinary user sees them. Run as root, the thread
// takes the file-system identity of "nobody", which drops root's right to ignore permissions, and
// the folder tree given is handed to that user first; otherwise the process already is an
// ordinary user and nothing changes. Entries named in leftToRoot stay root's, as files left behind
// by a run under sudo are.
class ScopedUnprivilegedFiles
{
public:
    explicit ScopedUnprivilegedFiles (const std::string& ownTree, const std::vector<std::string>& leftToRoot = {})
    {
        if (::geteuid() != 0)
            return;
        for (const auto& entry : std::filesystem::recursive_directory_iterator (ownTree))
            if (std::find (leftToRoot.begin(), leftToRoot.end(), entry.path().string()) == leftToRoot.end())
                [[maybe_unused]] const auto ignored = ::lchown (entry.path().c_str(), nobody, nobody);
        [[maybe_unused]] const auto ignored = ::lchown (ownTree.c_str(), nobody, nobody);
        ::setfsgid (nobody);
        ::setfsuid (nobody);
        switched = true;
    }

    ~ScopedUnprivilegedFiles()
    {
        if (switched)
        {
            ::setfsuid (0);
            ::setfsgid (0);
        }
    }

    ScopedUnprivilegedFiles (const ScopedUnprivilegedFiles&) = delete;
    ScopedUnprivilegedFiles& operator= (const ScopedUnprivilegedFiles&) = delete;

private:
    static constexpr uid_t nobody = 65534;
    bool switched = false;
};
} // namespace kestrum::test
