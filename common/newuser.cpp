// Placeholder: new-user set-up is being written.
#include "common/user.h"
void create_new_user() {}
void add_uupc_user() {}
