"""What a test script does when something it needs from the machine is not there (a reader, a
tool, the outputs of the test it reads after): outside CI it is skipped (exit 77, which ctest
counts as skipped and tools/test-all names at its end); under CI (CI=true), where tools/setup
installs everything the tests need, it fails. The C++ tests' counterpart is testing/missing.h.

    import missing  # with testing/ on sys.path
    return missing.missing('soffice or unrtf')
"""
import os


def under_ci():
    return os.environ.get('CI') in ('true', '1')


def missing(what):
    """Prints what is missing and returns the script's exit code: 1 under CI, else 77."""
    if under_ci():
        print('FAILED: missing under CI=true (tools/setup provides it): %s' % what)
        return 1
    print('skipped: missing %s' % what)
    return 77
