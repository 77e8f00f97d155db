// A test settings bundle whose library exports no class factory: a library, but no bundle's entry point.
extern "C" int TSTNoEntryAnswer()
{
    return 42;
}
