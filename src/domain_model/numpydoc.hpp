// The docstring layout of the `domain_model` module, its classes and their members.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

namespace velmora {

// A numpydoc block: a leading line break, every non-empty line indented by `indent` spaces (lines
// under an entry bring their own four spaces more), empty lines without spaces, and a closing
// line break followed by `closing_indent` spaces.
inline std::string numpydoc(std::size_t indent, std::size_t closing_indent,
                            std::initializer_list<std::string> lines) {
    std::string doc = "\n";
    for (const std::string& line : lines) {
        if (!line.empty()) {
            doc.append(indent, ' ');
            doc += line;
        }
        doc += '\n';
    }
    doc.append(closing_indent, ' ');
    return doc;
}

// Indentation of the module's and the class's docstrings, and of all the others; the closing
// spaces of the module's docstring, and of all the others.
inline constexpr std::size_t outer_indent = 12;
inline constexpr std::size_t member_indent = 16;
inline constexpr std::size_t module_closing_indent = 8;
inline constexpr std::size_t closing_indent = 12;

} // namespace velmora
