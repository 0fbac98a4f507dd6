// Placeholder: the user settings file is being written.
#include "common/user.h"
UserRecord User;
bool UserLoaded = false;
std::string LastUserRecord::name() const {
    return {};
}
std::string LastUserRecord::alias() const {
    return {};
}
int16_t LastUserRecord::privilege() const {
    return 0;
}
uint32_t LastUserRecord::keys() const {
    return 0;
}
bool user_id_usable(const std::string& id) {
    return !id.empty();
}
void load_user(const std::optional<std::string>&) {}
void save_user() {}
std::string user_directory() {
    return {};
}
