/*
 * Finds the text for a numeric code by linear search, in one table or in a list of tables tried in
 * turn. The _nn variants wrap these searches and turn a null result into an empty string.
 */
#include "dsplib/lang/code_txt.h"

namespace ohm::lang {

const char* get_code_txt(std::int64_t code, const CodeTxt table[]) {
    if (table == nullptr) {
        return nullptr;
    }
    for (const CodeTxt* rec = table; rec->_txt != nullptr; ++rec) {
        if (rec->_code == code) {
            return rec->_txt;
        }
    }
    return nullptr;
}

const char* get_code_txt(std::int64_t code, const CodeTxt* const table_list[]) {
    if (table_list == nullptr) {
        return nullptr;
    }
    for (const CodeTxt* const* table = table_list; *table != nullptr; ++table) {
        // An empty text still counts as found; only a null result moves on to the next table.
        if (const char* txt = get_code_txt(code, *table)) {
            return txt;
        }
    }
    return nullptr;
}

const char* get_code_txt_nn(std::int64_t code, const CodeTxt table[]) {
    const char* txt = get_code_txt(code, table);
    return txt != nullptr ? txt : "";
}

const char* get_code_txt_nn(std::int64_t code, const CodeTxt* const table_list[]) {
    const char* txt = get_code_txt(code, table_list);
    return txt != nullptr ? txt : "";
}

} // namespace ohm::lang
