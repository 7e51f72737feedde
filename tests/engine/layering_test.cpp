// What the engine's layers may include, and the component's former name,
// checked on the source tree itself.


#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pyrovane::test {
namespace {

namespace fsys = std::filesystem;

const fsys::path kSource = PYROVANE_SOURCE_DIR;

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The #include lines of a source file.
std::vector<std::string> includes(const fsys::path& file)
{
    std::vector<std::string> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find_first_not_of(" \t");
        if (at != std::string::npos && line.compare(at, 8, "#include") == 0)
            out.push_back(line.substr(at));
    }
    return out;
}

// Every file of the tree that the project holds: build trees (a folder
// with a CMakeCache.txt) and the version-control folder are left out.
std::vector<fsys::path> projectFiles()
{
    std::vector<fsys::path> files;
    for (auto it = fsys::recursive_directory_iterator(kSource); it != fsys::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && (it->path().filename() == ".git" || fsys::exists(it->path() / "CMakeCache.txt"))) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            files.push_back(it->path());
    }
    return files;
}

TEST(LayeringTest, EngineLayersIncludeOnlyWhatIsBelowThem)
{
    struct Rule {
        const char* under;     // files whose relative path starts with this
        const char* forbidden; // text no #include line of them may hold
    };
    const std::vector<Rule> rules{
        // Devices own their records: neither the component nor the jobs above them.
        {"engine/devices/", "engine/burn_engine"},
        {"engine/devices/", "engine/jobs/"},
        {"engine/devices/", "engine/record_mapping"},
        {"engine/devices/", "<Q"},
        // A job knows neither the component nor Qt.
        {"engine/jobs/", "engine/burn_engine"},
        {"engine/jobs/", "engine/record_mapping"},
        {"engine/jobs/", "engine/job_runner"},
        {"engine/jobs/", "<Q"},
        // The component's headers show no device or job detail, and the
        // medium file view does not lean on the component.
        {"engine/burn_engine.h", "engine/devices/"},
        {"engine/burn_engine.h", "engine/jobs/"},
        {"engine/burn_engine_records.h", "engine/devices/"},
        {"engine/burn_engine_records.h", "engine/jobs/"},
        {"engine/medium_file_view.", "engine/burn_engine.h"},
    };
    std::vector<std::string> checked;
    for (const fsys::path& file : projectFiles()) {
        const std::string rel = fsys::relative(file, kSource).generic_string();
        for (const Rule& rule : rules) {
            if (rel.rfind(rule.under, 0) != 0)
                continue;
            checked.push_back(rule.under);
            for (const std::string& line : includes(file))
                EXPECT_EQ(line.find(rule.forbidden), std::string::npos) << rel << ": " << line;
        }
    }
    // Every rule met files, so a moved folder cannot pass unseen.
    for (const Rule& rule : rules)
        EXPECT_NE(std::find(checked.begin(), checked.end(), rule.under), checked.end()) << rule.under;
}

TEST(LayeringTest, NoFileNameOrTextHoldsTheComponentsFormerName)
{
    // Spelt in two pieces so that this file does not hold it either.
    const std::string word = std::string("fo") + "x";
    const std::vector<fsys::path> files = projectFiles();
    ASSERT_GT(files.size(), 100u);
    for (const fsys::path& file : files) {
        const std::string rel = fsys::relative(file, kSource).generic_string();
        EXPECT_EQ(lower(rel).find(word), std::string::npos) << rel;
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_EQ(lower(text.str()).find(word), std::string::npos) << rel;
    }
}

} // namespace
} // namespace pyrovane::test
