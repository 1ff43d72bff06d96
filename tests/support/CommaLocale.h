#pragma once
// A decimal-comma locale in force for as long as the object lives, as a host sets one:
// std::locale::global, which sets the C library's locale too, so that both printf
// ("%.2f" of 1 gives "1,00") and the streams (1234567 gives "1.234.567") follow it.
// Only the number category changes; the rest stays "C".
//
// Few machines have such a locale installed (a bare Debian has none), so it is made on
// the spot by the C library's own localedef, from a definition of the number category
// alone and a character map of plain ASCII (a bare Debian has no character maps either),
// into a folder that LOCPATH points at while the object lives.
//
//     CommaLocale comma;
//     ASSERT_TRUE(comma.active()) << comma.problem();
//     ... texts that must not change ...

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <optional>
#include <string>
#include <system_error>

#include <unistd.h>

class CommaLocale {
public:
    CommaLocale()
    {
        namespace fs = std::filesystem;
        std::error_code ignored;
        folder = fs::temp_directory_path(ignored) / ("dulvane-comma-locale-" + std::to_string(::getpid()));
        fs::create_directories(folder, ignored);
        {
            std::ofstream definition(folder / "comma.def");
            definition << "LC_NUMERIC\n"
                          "decimal_point \"<U002C>\"\n"
                          "thousands_sep \"<U002E>\"\n"
                          "grouping 3;3\n"
                          "END LC_NUMERIC\n";
        }
        {
            std::ofstream charmap(folder / "ascii.map");
            charmap << "<code_set_name> DULVANE_ASCII\n<escape_char> /\n<mb_cur_min> 1\n<mb_cur_max> 1\n"
                       "CHARMAP\n";
            for (int c = 0; c < 128; ++c) {
                char line[32];
                std::snprintf(line, sizeof line, "<U%04X> /x%02x\n", c, c);
                charmap << line;
            }
            charmap << "END CHARMAP\n";
        }
        // -c: the other categories are left undefined on purpose, which localedef
        // reports (and exits non-zero for) but writes the locale all the same.
        const std::string command = "localedef -c -f '" + (folder / "ascii.map").string() + "' -i '" +
                                    (folder / "comma.def").string() + "' '" + (folder / name).string() +
                                    "' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str());

        if (const char* old = std::getenv("LOCPATH"))
            previousLocPath = old;
        ::setenv("LOCPATH", folder.c_str(), 1);
        try {
            std::locale::global(std::locale(std::locale::classic(), name, std::locale::numeric));
        } catch (const std::exception& e) {
            failure = std::string("the comma locale could not be made with localedef: ") + e.what();
            return;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", 1.0);
        if (std::string(text) != "1,00")
            failure = std::string("the comma locale is set but printf writes ") + text;
    }

    ~CommaLocale()
    {
        std::locale::global(previous);
        if (previousLocPath)
            ::setenv("LOCPATH", previousLocPath->c_str(), 1);
        else
            ::unsetenv("LOCPATH");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    /// Whether printf really writes a decimal comma now.
    bool active() const { return failure.empty(); }
    const std::string& problem() const { return failure; }

    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

private:
    static constexpr const char* name = "dulvane_comma";
    const std::locale previous;
    std::filesystem::path folder;
    std::optional<std::string> previousLocPath;
    std::string failure;
};
