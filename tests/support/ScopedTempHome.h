#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <filesystem>

namespace kestrum::test
{
// Points HOME and the XDG folders at a fresh temporary folder for the life of the object, so no
// test ever reads or writes the real user folders. Create it before anything asks for a folder.
class ScopedTempHome
{
public:
    ScopedTempHome()
    {
        char pattern[] = "/tmp/kestrum-test-home-XXXXXX";
        if (::mkdtemp (pattern) == nullptr)
            throw std::runtime_error ("cannot create a temporary home folder");
        path = pattern;
        remember ("HOME");
        remember ("XDG_CONFIG_HOME");
        remember ("XDG_DATA_HOME");
        remember ("XDG_CACHE_HOME");
        ::setenv ("HOME", path.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (path + "/.config").c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (path + "/.local/share").c_str(), 1);
        ::setenv ("XDG_CACHE_HOME", (path + "/.cache").c_str(), 1);
        std::filesystem::create_directories (path + "/.config");
    }

    ~ScopedTempHome()
    {
        std::error_code ec;
        std::filesystem::remove_all (path, ec);
        for (int i = 0; i < numSaved; ++i)
        {
            if (saved[i].wasSet)
                ::setenv (saved[i].name, saved[i].value.c_str(), 1);
            else
                ::unsetenv (saved[i].name);
        }
    }

    ScopedTempHome (const ScopedTempHome&) = delete;
    ScopedTempHome& operator= (const ScopedTempHome&) = delete;

    const std::string& getPath() const noexcept { return path; }

private:
    struct Saved { const char* name = nullptr; bool wasSet = false; std::string value; };

    void remember (const char* name)
    {
        auto& s = saved[numSaved++];
        s.name = name;
        if (const char* v = std::getenv (name)) { s.wasSet = true; s.value = v; }
    }

    std::string path;
    Saved saved[4];
    int numSaved = 0;
};
} // namespace kestrum::test
