; Vek.Ctl - the system control file of the news door.
;
; vek, vekpost and vekmail find this file as "$VEKDIR/Vek.Ctl".  One setting per line:
; the keyword at the very start of the line, a colon, exactly one blank, then the value.
; The value runs to the end of the line as written: a second blank, or a blank at the end
; of the line, becomes part of the value.  Keywords may be written in any letter case.
; Lines beginning with ";" or "%" are comments.  A keyword given twice: the later line wins.
;
; This example installation lives in /srv/vek; change the paths to suit your board.

; ---- Where things are ------------------------------------------------------------------

; The callers' own directories: /srv/vek/users/<user-ID>/ holds User.Vek, User.Bak,
; Join.Vek, signatures and the message files being composed.
UserBase: /srv/vek/users

; 1 gives a caller who has no directory yet a new one, copied from User.Def and Join.Def
; (both in the VEKDIR directory).  0 turns callers without a directory away.
NewUsers: 1

; The news tree: one directory per newsgroup below it ("comp.os.misc" lives in
; /srv/vek/news/comp/os/misc), one file per article named by its number.  Required: the
; programs end with errorlevel 3 without it.
NewsBase: /srv/vek/news

; The newsgroup list files, relative to the VEKDIR directory, separated by "+" or blanks.
; Each is read in turn; groups of all of them make up the newsgroup table.
NewsList: newsgroups+local

; Syntax of the list files, and how group names become directory names:
;   VEK  group lines with /keep=, /mod and the access options; full-length names
;   TRN  "name high low flag" lines such as a news server's active file; full-length names
; Without this line the list syntax is VEK and every directory name component is cut to
; nine characters (the first) or eight (the others), as on old FAT file systems.
ListFormat: VEK

; Help files shown by "?" in the reader (VEK.BBS, VEKX.BBS) and in the group chooser
; (JOINING.BBS, JOININGX.BBS).
HelpDir: /srv/vek/help

; ---- Callers --------------------------------------------------------------------------

; Minutes a caller may go without pressing a key before the door says goodbye and ends
; the call as at a lost carrier (errorlevel 2, the caller's files saved).  0 never ends a
; call for that.  Without this line: 10.
IdleLimit: 10

; Callers who never chose a character set in the settings editor: the reader asks the
; terminal, as the call begins, whether it shows UTF-8 (a cursor position request around
; one two-byte character, erased again); no answer within a second, or two columns moved,
; gives CP437.  The set found holds for the call and is not saved.  Without this line
; nothing is asked and such callers get CP437.
DetectCharset: Yes

; ---- Log ------------------------------------------------------------------------------

; The log file.  A "#" is replaced by the node number from the TASK environment variable,
; so that every node writes its own file; without "#" all nodes share one file.
LogFile: /srv/vek/log/vek#.log

; How much is logged: 0 failures and refusals only, 1-2 start and end of runs, 3-7 the
; progress of a run, 9 and above details and traces.  The reader's -x option overrides it.
LogLevel: 4

; ---- Posting and mail -----------------------------------------------------------------

; Mail domain of this system: callers post and mail as <user-ID>@<Domain>.
Domain: bbs.example.org

; Written into the Path line of every article stored here.  Choose a name that differs
; from the path name of the news server you feed.
SiteName: bbs.example.org

; Signatures: vekpost appends the caller's <group>.sig or news.sig, else default.sig from
; this directory; vekmail the caller's <group>.sig or mail.sig, else mailsig.def from here.
; In them %U stands for the user ID and %D for the Domain.

; Added as an Organization line to articles whose text has none.
Organization: Example BBS, Anytown

; The feed queues: the queue file of feed SITE with batch directory BATCH is
; /srv/vek/spool/BATCH/SITE.  The feeds themselves are listed in the file Feeds beside
; this file.
SpoolDir: /srv/vek/spool

; The message editor.  Without this line the programs run "veked <port> <file>" through
; the command processor named by COMSPEC: veked (installed with the other programs) is a
; full-screen editor that talks to the caller on their own line, whatever kind it is, so
; posting and mail work for every caller without this line.  With it, the template is
; started directly (no shell), its words split at blanks, these codes replaced:
;   %F the message file's path   %f its name alone   %N the user ID
;   %P the port handle           %U the UserBase directory
; An editor that talks to the caller must use the port handle given by %P (0 is the
; local console); the caller's screen size is in LINES and COLUMNS.  A terminal editor
; such as nano draws on the local console only, never on a remote caller's line.
;Editor: veked %P %F

; How vekmail hands a mail reply over.  "sendmail" starts "sendmail -t -oi" (the first
; sendmail on PATH, else /usr/sbin/sendmail) with the message on its standard input: the
; interface of every mail transfer agent of today (exim4, postfix, ...).  "rmail" (or no
; line) starts "rmail -otf<file>", the UUPC command line, which today's rmail refuses.
; A mail that cannot be handed over is kept in the caller's dead.letter.
MailTransport: sendmail

; UUPC-style passwd file to which vekpost and vekmail add a line for every caller who
; posts or mails ("<user-ID>:*:::<full name>:<home>").  Leave it out if you have none.
;UUPCPasswdFile: /srv/vek/uupc/passwd

; ---- Access ---------------------------------------------------------------------------

; Every caller's privilege and keys are checked before vekmail (m) or vekpost (p, r)
; runs, and the group access options of the newsgroup lists apply to every caller.
; They come from the BBS's last-user record lastusNN.BBS in MaxDir (NN the node number
; from TASK in two lower-case hexadecimal digits), when there is one:
;MaxDir: /srv/max
; else from the security level of the caller's DOOR32.SYS (vek -D), mapped here: the
; privilege of the highest level not above the caller's (look up your BBS's scale):
;SecurityLevels: 10 Twit, 20 Normal, 50 Privil, 90 Sysop
; else, and below every level, DefaultPriv (default Normal); the keys of callers without
; a record are DefaultKeys (default none).
;DefaultPriv: Normal
;DefaultKeys:

; Lowest privilege for mail replies and for posting, by name (Twit, Disgrace, Limited,
; Normal, Worthy, Privil, Favored, Extra, Clerk, Asstsysop, Sysop, Hidden; the first
; letter decides).
MaxMailPriv: Normal
MaxNewsPriv: Normal

; Keys a caller needs (at least one of them) for mail replies and posting: key letters
; 1-8 and A-X.  Without the line, or with no valid letter, no key is required.
;MaxMailKeys: M
;MaxNewsKeys: N

; ---- Articles on the caller's screen ---------------------------------------------------

; No control character of an article reaches the caller: escape sequences are shown as
; "?[...".  A board that carries ANSI art lets the colours of article bodies through:
;ArticleColours: Yes
; The set in which 8-bit text of articles that declare none is read when it is not valid
; UTF-8 (default Windows-1252).  A spool of old CP437 articles:
;UndeclaredCharset: CP437

; ---- Replacing parts of group directory paths -----------------------------------------

; "Replace: FROM TO" replaces the first FROM in a group's directory path by TO, for
; example to keep one hierarchy on another disk.  Up to 20 lines, applied in order.
;Replace: /srv/vek/news/alt/ /bigdisk/alt/

; ---- Kept for other programs that read this file --------------------------------------
; vek, vekpost and vekmail read these but do nothing with them:
;MailBoxSuffix: BOX
;JoinFormat: VEK
;TempDir: /tmp
;PathSite: bbs
;Inbound: /srv/vek/inbound
; Note: any line that is not a comment and contains the word TrashJunkMessages sets that
; switch, whatever else it says.
