// fillwick: copies standard input to standard output, replacing every ${NAME} and $NAME
// reference by the variable's value from the environment, the full env file or the defaults file.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "fillwick/failure.hpp"
#include "fillwick/line_stream.hpp"
#include "fillwick/substitution.hpp"
#include "fillwick/variable_sources.hpp"

namespace {

void print_diagnostic(std::string message) {
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace

int main() {
    using namespace vardel::fillwick;
    // A closed pipe is a failed write like any other: reported, exit status 1.
    std::signal(SIGPIPE, SIG_IGN);
    OutputBuffer output(STDOUT_FILENO);
    std::string diagnostic;
    try {
        const VariableSources sources = VariableSources::start_up(process_environment());
        Substitution substitution(sources);
        filter_stream(STDIN_FILENO, output, substitution);
        output.flush();
        return 0;
    } catch (const Failure& failure) {
        diagnostic = failure.what();
    } catch (const std::bad_alloc&) {
        diagnostic = "out of memory";
    } catch (const std::exception& error) {
        diagnostic = error.what();
    }
    // The lines finished before the failure belong on standard output, ahead of the diagnostic.
    // Should that write fail as well, the first failure stays the one reported.
    try {
        output.flush();
    } catch (const Failure&) {
    }
    print_diagnostic(std::move(diagnostic));
    return 1;
}
