#pragma once

#include <cstdint>

namespace ohm::lang {

// One record of a code-to-text table. A table ends with a record whose _txt
// is null; a table list ends with a null table.
class CodeTxt {
public:
    std::int64_t _code;
    const char* _txt;
};

// The text of the first record holding code; null when none does.
const char* get_code_txt(std::int64_t code, const CodeTxt table[]);
// The first text found, searching the tables in list order.
const char* get_code_txt(std::int64_t code, const CodeTxt* const table_list[]);
// The same, with "" for a code no record holds, so the result can always be printed.
const char* get_code_txt_nn(std::int64_t code, const CodeTxt table[]);
const char* get_code_txt_nn(std::int64_t code, const CodeTxt* const table_list[]);

} // namespace ohm::lang
