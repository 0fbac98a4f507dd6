#!/usr/bin/env python3
"""A caller on the line of the news door, for the interop script.

The door program runs with one end of a socket pair as its line (-p<fd>), as a telnet
caller's BBS would start it; this script types keys on the other end and waits for texts
with timeouts, so that nothing can hang.

    door.py BIN_DIR SCENARIO KEY=VALUE...

Scenarios: "read" (reads INN's articles, lists INN's groups with j, goes there with g),
"post" (posts a new article with p and, unless followup=no, a follow-up with r),
"check-posted" (finds the posted articles in INN's spool through the reader; with body=,
shows the group's first article and finds that text) and "moderated" (p in a moderated
group is refused). Each prints what it saw and exits 0,
or prints the screen so far and exits 1.
"""

import os
import re
import select
import socket
import subprocess
import sys
import time

PORT_FD = 7
ANSI = re.compile(rb"\x1b\[[0-9;]*[A-Za-z]")


class Failure(Exception):
    pass


class Door:
    def __init__(self, argv, env, stdout_path):
        self.ours, theirs = socket.socketpair()
        os.set_inheritable(theirs.fileno(), True)
        self.stdout = open(stdout_path, "ab")

        def hand_down():
            os.dup2(theirs.fileno(), PORT_FD)
            os.setsid()

        self.proc = subprocess.Popen(
            argv + ["-p%d" % PORT_FD],
            env=env,
            stdin=subprocess.DEVNULL,
            stdout=self.stdout,
            stderr=self.stdout,
            preexec_fn=hand_down,
            close_fds=True,
            pass_fds=(theirs.fileno(), PORT_FD),
        )
        theirs.close()
        self.screen = b""
        self.mark = 0

    def text(self, start=0):
        """What arrived, from index `start` of the cleaned text on: colour sequences and
        carriage returns taken out."""
        return ANSI.sub(b"", self.screen).replace(b"\r", b"").decode("latin-1")[start:]

    def expect(self, pattern, timeout=15.0):
        """Waits until `pattern` (a regular expression) shows after the mark, moves the mark
        to the end of the match and returns the match."""
        deadline = time.monotonic() + timeout
        regex = re.compile(pattern)
        while True:
            m = regex.search(self.text(), self.mark)
            if m:
                self.mark = m.end()
                return m
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure("timed out waiting for %r" % pattern)
            ready, _, _ = select.select([self.ours], [], [], min(left, 0.5))
            if ready:
                data = self.ours.recv(65536)
                if not data:
                    raise Failure("the line closed while waiting for %r" % pattern)
                self.screen += data

    def send(self, keys):
        self.ours.sendall(keys.encode("latin-1"))

    def wait(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None:
            if time.monotonic() > deadline:
                self.kill()
                raise Failure("the program did not end")
            ready, _, _ = select.select([self.ours], [], [], 0.2)
            if ready:
                data = self.ours.recv(65536)
                if data:
                    self.screen += data
        return self.proc.returncode

    def kill(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, 9)
            except ProcessLookupError:
                pass
            self.proc.wait()

    def close(self):
        self.kill()
        self.ours.close()
        self.stdout.close()


def prompt(door, group):
    """The prompt of the example set-up: "<group> <number>> "."""
    return door.expect(re.escape(group) + r" (\d+)> ")


def go_to(door, group):
    """Waits for the first prompt, then chooses `group` with j (whatever group the caller's
    last run ended in)."""
    door.expect(r"[a-z][a-z0-9.]* -?\d+> ")
    door.send("j")
    door.expect(r"Group name: ")
    door.send(group + "\r")
    return prompt(door, group)


def scenario_read(door, args):
    group, other = args["group"], args["other"]
    m = prompt(door, group)
    first = int(m.group(1))
    # a: the current article, the first of the group, as INN stored it.
    start = door.mark
    door.send("a")
    door.expect(r"Subject: " + re.escape(args["subject1"]))
    prompt(door, group)
    shown = door.text()[start:door.mark]
    if "Path:" in shown or "From: " not in shown:
        raise Failure("the header of INN's article was not shown as designed")
    print("read: article %d of %s shown from INN's spool" % (first, group))
    # Enter at the end of the article's prompt goes on to the next one.
    door.send("\r")
    door.expect(r"Subject: " + re.escape(args["subject2"]))
    prompt(door, group)
    print("read: next article shown")
    # l lists the subjects from the current article on.
    door.send("1\r")
    prompt(door, group)
    door.send("l")
    door.expect(re.escape(args["subject3"]))
    prompt(door, group)
    print("read: subject listing holds INN's articles")
    # j with a pattern lists INN's groups from its active file.
    door.send("j")
    door.expect(r"Group name: ")
    door.send("vek.*\r")
    door.expect(r"\d+ " + re.escape(other))
    door.expect(r"Group name: ")
    door.send(other + "\r")
    prompt(door, other)
    print("read: j listed INN's groups and chose %s" % other)
    door.send("a")
    door.expect(r"Subject: " + re.escape(args["subject_other"]))
    prompt(door, other)
    # g goes on to the next group of INN's active file (in name order, wrapping round).
    door.send("g")
    prompt(door, args["after_other"])
    print("read: g went from %s to %s" % (other, args["after_other"]))
    door.send("q")
    status = door.wait()
    if status != 0:
        raise Failure("vek ended with status %d" % status)


def scenario_post(door, args):
    group = args["group"]
    go_to(door, group)
    # p: a new article through vekpost (the wrapper on PATH points it at the outgoing tree).
    door.send("p")
    door.expect(r"Subject: ")
    door.send(args["new_subject"] + "\r")
    door.expect(r"Save \[aEs\] \? ")
    door.send("s")
    door.expect(r"Posting message")
    prompt(door, group)
    print("post: new article saved")
    if args.get("followup") == "no":
        door.send("q")
        status = door.wait()
        if status != 0:
            raise Failure("vek ended with status %d" % status)
        return
    # r: a follow-up of the current article (one of INN's).
    door.send("a")
    door.expect(r"Subject: ")
    prompt(door, group)
    door.send("r")
    door.expect(r"Save \[aEs\] \? ")
    door.send("s")
    door.expect(r"Posting message")
    prompt(door, group)
    print("post: follow-up saved")
    door.send("q")
    status = door.wait()
    if status != 0:
        raise Failure("vek ended with status %d" % status)


def scenario_check_posted(door, args):
    group = args["group"]
    go_to(door, group)
    door.send("1\r")
    prompt(door, group)
    door.send("l")
    door.expect(re.escape(args["new_subject"]))
    prompt(door, group)
    print("check-posted: the posted article is listed from INN's spool")
    if "body" in args:
        # a: the first article, shown whole.
        door.send("a")
        door.expect(re.escape(args["body"]))
        prompt(door, group)
        print("check-posted: the first article's body is shown")
    door.send("q")
    status = door.wait()
    if status != 0:
        raise Failure("vek ended with status %d" % status)


def scenario_moderated(door, args):
    group = args["group"]
    go_to(door, group)
    door.send("p")
    door.expect(r"This is a moderated newsgroup")
    prompt(door, group)
    print("moderated: p in %s was refused as in a moderated group" % group)
    door.send("q")
    status = door.wait()
    if status != 0:
        raise Failure("vek ended with status %d" % status)


SCENARIOS = {
    "read": scenario_read,
    "post": scenario_post,
    "check-posted": scenario_check_posted,
    "moderated": scenario_moderated,
}


def main():
    bin_dir, name = sys.argv[1], sys.argv[2]
    args = dict(a.split("=", 1) for a in sys.argv[3:])
    env = dict(os.environ)
    door = Door([os.path.join(bin_dir, "vek"), "-u" + args["user"], "-x" + args.get("level", "6")],
                env, args["screen_log"] + ".stdout")
    try:
        SCENARIOS[name](door, args)
        ok = True
    except Failure as failure:
        print("door.py %s: FAILED: %s" % (name, failure))
        print("---- the caller's screen ----")
        print(door.text())
        print("---- end of screen ----")
        ok = False
    finally:
        with open(args["screen_log"], "ab") as log:
            log.write(door.screen)
        door.close()
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
