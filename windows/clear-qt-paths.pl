#!/usr/bin/perl
# Takes the static Qt's own folders, on the build machine, out of a linked
# Windows program:
#   perl windows/clear-qt-paths.pl PROGRAM.exe
# Qt keeps its install prefix as "qt_prfxpath=<prefix>", padded with zeros so
# that it can be replaced in place: it becomes ".", the program's own folder
# (the embedded qt.conf says the same). A few of Qt's warnings name their
# source file by its full path (under <prefix>.build/, or <prefix>/ for a
# header): each such string loses the part up to the folder after the
# prefix, and is padded with zeros to its old length. Nothing moves, so
# every offset in the file stays right; a program already cleared is left
# as it is.
use strict;
use warnings;

my ($program) = @ARGV;
die "usage: $0 PROGRAM.exe\n" unless defined $program;

open(my $in, '<:raw', $program) or die "$program: $!\n";
my $bytes = do { local $/; <$in> };
close $in;

my ($prefix) = $bytes =~ m{qt_prfxpath=([^\0]*)\0};
exit 0 unless defined $prefix && $prefix =~ m{^(?:/|[A-Za-z]:[/\\])}; # no Qt, or cleared
$prefix =~ s{[/\\]+$}{};
my $quoted = quotemeta $prefix;
$bytes =~ s{(qt_prfxpath=)$quoted(?=\0)}{$1 . '.' . ("\0" x (length($prefix) - 1))}ge;
$bytes =~ s{$quoted(?:\.build)?[/\\]([^\0]*)(?=\0)}{$1 . ("\0" x (length($&) - length($1)))}ge;

my $tmp = "$program.clearing";
open(my $out, '>:raw', $tmp) or die "$tmp: $!\n";
print $out $bytes or die "$tmp: $!\n";
close $out or die "$tmp: $!\n";
chmod((stat $program)[2] & 07777, $tmp);
rename($tmp, $program) or die "$program: $!\n";
