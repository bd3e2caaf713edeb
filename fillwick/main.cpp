// fillwick: copies standard input to standard output, replacing every ${NAME} and $NAME
// reference by the variable's value from the environment, the full env file or the defaults file.
#include <unistd.h>

#include "core/program/program.hpp"
#include "fillwick/line_stream.hpp"
#include "fillwick/substitution.hpp"
#include "fillwick/variable_sources.hpp"

int main() {
    using namespace vardel::fillwick;
    return vardel::run_program("", [] {
        OutputBuffer output(STDOUT_FILENO);
        try {
            const VariableSources sources = VariableSources::start_up(process_environment());
            Substitution substitution(sources);
            filter_stream(STDIN_FILENO, output, substitution);
            output.flush();
            return 0;
        } catch (...) {
            // The lines finished before the failure belong on standard output, ahead of the
            // diagnostic. Should that write fail as well, the first failure stays the one reported.
            try {
                output.flush();
            } catch (const vardel::Failure&) {
            }
            throw;
        }
    });
}
