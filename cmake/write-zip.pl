#!/usr/bin/perl
# Writes a zip whose bytes depend only on its files' names, contents and modes: the files in the
# order given, each dated by the one time given (seconds since 1970; the zip stores local time, so
# the caller sets TZ), with no extra fields: no owner, and no access or change time, which differ
# on every build. Perl's own IO::Compress::Zip, because cmake's zip writer always adds the last two.
# Usage: write-zip.pl <zip> <time> <file>...
use strict;
use warnings;
use IO::Compress::Zip qw($ZipError :zip_method);

my ($zip, $time, @names) = @ARGV;
die "usage: write-zip.pl <zip> <time> <file>...\n" unless defined $time && @names;
my $out;
for my $name (@names) {
  my @status = stat $name or die "write-zip.pl: $name: $!\n";
  my %entry = (Name => $name, Time => $time, ExtAttr => $status[2] << 16, Method => ZIP_CM_DEFLATE);
  if ($out) {
    $out->newStream(%entry) or die "write-zip.pl: $zip: $ZipError\n";
  } else {
    $out = IO::Compress::Zip->new($zip, %entry) or die "write-zip.pl: $zip: $ZipError\n";
  }
  open my $in, '<:raw', $name or die "write-zip.pl: $name: $!\n";
  local $/;
  $out->print(scalar <$in>);
  close $in;
}
$out->close or die "write-zip.pl: $zip: $ZipError\n";
