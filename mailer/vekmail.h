// vekmail: answers an article or a mail message by mail.
#pragma once

int vekmail_main(int argc, char** argv);
void finish(int errorlevel);
