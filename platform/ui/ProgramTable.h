#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// The programs the launcher can start, by name ("Bridge"). An app registers its principal and delegate
// class names (created through the ClassRegistry when it starts); a program that is no app (a daemon) can
// register a main function instead. Registration happens when the program's code is loaded.
class ProgramTable {
public:
    struct Program {
        std::string name;
        std::string principalClassName;
        std::string delegateClassName;
        // For programs that are no app: runs the program and answers its exit status.
        std::function<int(const std::vector<std::string>& arguments)> main;
        std::string summary;
    };

    static void registerProgram(Program program);
    static std::optional<Program> find(const std::string& name);
    static std::vector<std::string> names();
    static void unregisterProgram(const std::string& name);

    // Registers at static-initialisation time: `static ProgramTable::Registration r({...});`.
    struct Registration {
        explicit Registration(Program program) { registerProgram(std::move(program)); }
    };
};

}
