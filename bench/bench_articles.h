// Article files for the listing benchmarks, and the plain loop that every listing is
// measured against.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace bench {

// The subject text of article n in the listing benchmarks.
inline std::string bench_subject(int n) {
    return "Article number " + std::to_string(n) + " about benchmarks";
}

// Writes articles 1 … count into dir: a header of nine lines with the Subject fourth, the
// empty line and a body (of 25 lines unless told otherwise), as the articles of a news spool
// look.
inline void write_articles(const std::string& dir, int count,
                           const std::function<std::string(int)>& subject = bench_subject,
                           int body_lines = 25) {
    std::string body;
    for (int i = 0; i < body_lines; ++i)
        body += "A line of body text, as long as the lines of most articles are.\n";
    for (int n = 1; n <= count; ++n) {
        std::string text = "Path: news.example.net!feeder!not-for-mail\n"
                           "From: Some Body <some.body@example.org>\n"
                           "Newsgroups: comp.bench\n"
                           "Subject: " +
                           subject(n) +
                           "\n"
                           "Message-ID: <" +
                           std::to_string(n) +
                           "@example.org>\n"
                           "Date: Wed, 16 Dec 2026 08:00:00 GMT\n"
                           "References: <1@example.org> <2@example.org>\n"
                           "Organization: Benchmarks Inc.\n"
                           "Lines: 25\n"
                           "\n" +
                           body;
        std::FILE* f = std::fopen((dir + "/" + std::to_string(n)).c_str(), "wb");
        if (!f) {
            std::perror("fopen");
            std::exit(2);
        }
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// What any listing has to do: open each article and read its header up to the Subject line.
inline size_t plain_subjects(const std::string& dir, int count) {
    size_t found = 0;
    char line[256];
    std::string subject;
    for (int n = 1; n <= count; ++n) {
        std::FILE* f = std::fopen((dir + "/" + std::to_string(n)).c_str(), "r");
        if (!f)
            continue;
        while (std::fgets(line, sizeof line, f) && line[0] != '\n') {
            if (std::strncmp(line, "Subject: ", 9) == 0) {
                subject = line;
                ++found;
                break;
            }
        }
        std::fclose(f);
    }
    return found;
}

} // namespace bench
