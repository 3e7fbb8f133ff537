// Writes the bundle's Turtle files from the modules' own pin tables, read from the built native
// plug-ins, so that the descriptions cannot drift from the code.
// Usage: tq_lv2_ttl BUNDLE_DIR PLUGIN_FILE...
#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "module_host.h"
#include "ttl_writer.h"

namespace {

// Prints the message to stderr with the tool's prefix and yields exit status 1, so a caller can
// return it directly.
int fail(const std::string& message) {
    std::fprintf(stderr, "tq_lv2_ttl: %s\n", message.c_str());
    return 1;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // The stream's state after the write is false when the open or the write failed.
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return fail("usage: tq_lv2_ttl BUNDLE_DIR PLUGIN_FILE...");
    const std::string bundle = argv[1];
    std::vector<const tqlv2::PluginFacts*> written;
    for (int a = 2; a < argc; ++a) {
        // RTLD_NOW resolves every symbol at load time, so a library with unresolved symbols fails
        // here.
        void* lib = dlopen(argv[a], RTLD_NOW | RTLD_LOCAL);
        if (!lib) return fail(std::string("cannot load ") + argv[a] + ": " + dlerror());
        tqlv2::ModuleEntry entry{};
        entry.getModuleProperties =
            reinterpret_cast<decltype(entry.getModuleProperties)>(dlsym(lib, "getModuleProperties"));
        entry.makeModule = reinterpret_cast<decltype(entry.makeModule)>(dlsym(lib, "makeModule"));
        ModuleProperties props{};
        // A plug-in must export both entry points and describe module 0 with the result 1 and a
        // unique identifier.
        if (!entry.getModuleProperties || !entry.makeModule || entry.getModuleProperties(0, &props) != 1 ||
            !props.uniqueId)
            return fail(std::string("not a plug-in: ") + argv[a]);
        const tqlv2::PluginFacts* facts = tqlv2::findFacts(props.uniqueId);
        if (!facts) return fail(std::string("no LV2 facts for module ") + props.uniqueId);
        tqlv2::PortMap map;
        std::string error;
        {
            // The host lives only in this scope, and its destructor closes the instance and frees
            // its slot; the map keeps its own copies of the pin data, so it outlives the host.
            tqlv2::ModuleHost host(entry);
            if (!host.create(48000.0f)) return fail(std::string("no instance of ") + argv[a]);
            if (!map.build(host.pins(), *facts, error)) return fail(error);
        }
        const std::string path = bundle + "/" + facts->deliverable + ".ttl";
        // The module's own name becomes the plug-in's label, and the deliverable name is used when
        // the module gives none.
        if (!writeFile(path, tqlv2::pluginTtl(*facts, props.name ? props.name : facts->deliverable, map)))
            return fail("cannot write " + path);
        written.push_back(facts);
        // The library stays loaded: its module may keep tables until the process ends.
    }
    // Any failure above returns before this point, so a manifest is written only after every
    // plug-in file was written, and it lists exactly those.
    if (!writeFile(bundle + "/manifest.ttl", tqlv2::manifestTtl(written))) return fail("cannot write manifest.ttl");
    return 0;
}
