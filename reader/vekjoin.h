// The group chooser: moving to another newsgroup of the table by name or number, and the
// group that follows a given one in the table.
#pragma once

#include <optional>
#include <string>

// Asks for a group until the caller chooses one or leaves. Returns the chosen name (the
// field itself, valid until the next call), or an empty text when the caller left. The field
// keeps what was typed for the whole run, so the group chosen last time is offered again.
const std::string& choose_group();

// The group after `name` in the newsgroup table: the first group when `name` is the last one
// or is not in the table; an empty text when the table is empty; none when given none.
std::optional<std::string> next_group(const std::optional<std::string>& name);
