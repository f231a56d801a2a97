#include "editor/pattern_browser.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// What every opening of the window walks: the pattern folder, here holding
// folders that link four times each to the next and a link to "/", so the
// walk runs into its bounds. Should stay well under 100 ms.

namespace {

namespace fs = std::filesystem;

std::string numbered(const char* prefix, int i) {
    std::string s(prefix);
    s += std::to_string(i);
    return s;
}

struct Tree {
    fs::path root;
    Tree() {
        char pattern[] = "/tmp/korvane-walk-XXXXXX";
        const char* made = mkdtemp(pattern);
        root = made ? made : "";
        for (int i = 1; i <= 12; ++i) {
            fs::create_directories(root / numbered("F", i));
            for (int l = 1; i < 12 && l <= 4; ++l)
                fs::create_symlink(numbered("../F", i + 1), root / numbered("F", i) / numbered("n", l));
        }
        fs::create_symlink("/", root / "root");
        for (int i = 0; i < 200; ++i)
            std::ofstream(root / (numbered("p", i) + ".303")) << "x";
    }
    ~Tree() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

void BM_WalkWithLinks(benchmark::State& state) {
    Tree tree;
    for (auto _ : state)
        benchmark::DoNotOptimize(pattern_browser::walkTree(tree.root.string()));
}
BENCHMARK(BM_WalkWithLinks)->Unit(benchmark::kMillisecond);

void BM_FirstListWithLinks(benchmark::State& state) {
    Tree tree;
    for (auto _ : state) {
        pattern_browser::PresetList list;
        list.initCurrentPresetList(tree.root.string());
        benchmark::DoNotOptimize(list.m_presetList);
    }
}
BENCHMARK(BM_FirstListWithLinks)->Unit(benchmark::kMillisecond);

} // namespace
