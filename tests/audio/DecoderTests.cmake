set(BRIVANO_DECODER_TEST_SOURCES
    fixtures/Fixtures.cpp
    fixtures/ChildProcess.cpp
    DecoderTestSupport.cpp
    DecoderFormatTest.cpp
    DecoderLayoutTest.cpp
    DecoderHostileTest.cpp
    DecoderBoundsTest.cpp)
