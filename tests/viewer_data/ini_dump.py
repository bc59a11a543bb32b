# Reads an INI file with Python's configparser (an independent reader) and writes every
# section, key and value as tab-separated lines into the output file.
import configparser
import sys

parser = configparser.RawConfigParser(strict=False, delimiters=('=',), interpolation=None)
parser.optionxform = str
with open(sys.argv[1], encoding='latin-1') as f:
    parser.read_file(f)
with open(sys.argv[2], 'w', encoding='latin-1') as out:
    for section in parser.sections():
        for key, value in parser.items(section):
            out.write('%s\t%s\t%s\n' % (section, key, value))
