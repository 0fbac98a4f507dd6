// The news tree: one directory per newsgroup below NewsBase, one file per article in it,
// named by the article's decimal number.
#pragma once

#include <string>

// The directory that holds a group's articles: NewsBase, then the name up to its first white
// space with every "." a new directory level (without a ListFormat each level is cut to nine
// characters, the later ones to eight), then the Replace entries applied in order.
std::string group_directory(const std::string& name);

// The file of the article with that number in a group's directory.
std::string article_path(const std::string& directory, long number);

// 0 when the directory exists or was made (parents first), -1 when it cannot be made. A bare
// name and a directory directly below a root are never created.
int create_path(const std::string& path);
