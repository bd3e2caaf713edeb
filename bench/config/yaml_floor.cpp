// The floor of reading a configuration: libyaml's event parser over the whole file, each event
// freed as it comes, and nothing else (no tree, no typing, no key check). Prints the number of
// events. The file is read the way the generators read it (mapped).
// Usage: yaml_floor FILE
#include <yaml.h>

#include <cstdio>
#include <string>

#include "core/memory/file_text.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: yaml_floor FILE\n", stderr);
        return 2;
    }
    const vardel::FileText file(argv[1], vardel::MAX_CONFIG_FILE_SIZE);
    yaml_parser_t parser;
    if (yaml_parser_initialize(&parser) == 0) return 1;
    yaml_parser_set_input_string(
        &parser, reinterpret_cast<const unsigned char*>(file.text().data()), file.text().size());
    unsigned long events = 0;
    for (bool done = false; !done; ++events) {
        yaml_event_t event;
        if (yaml_parser_parse(&parser, &event) == 0) {
            std::fprintf(stderr, "%s: malformed YAML\n", argv[1]);
            return 1;
        }
        done = event.type == YAML_STREAM_END_EVENT;
        yaml_event_delete(&event);
    }
    yaml_parser_delete(&parser);
    std::printf("%lu events\n", events);
    return 0;
}
