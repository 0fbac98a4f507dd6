// veked: the message editor that callers use on their own line.
#pragma once

int veked_main(int argc, char** argv);
