// vekpost: composes, edits, signs, stores and feeds an article.
#pragma once

int vekpost_main(int argc, char** argv);
void finish(int errorlevel);
