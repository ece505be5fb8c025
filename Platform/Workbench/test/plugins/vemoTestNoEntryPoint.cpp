// A shared library without a plug-in entry point.
extern "C" int
vemoTestNoEntryPoint()
{
  return 1;
}
