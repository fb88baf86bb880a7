set(BRIVANO_DECODER_TEST_SOURCES
    fixtures/Fixtures.cpp
    DecoderTestSupport.cpp
    DecoderFormatTest.cpp
    DecoderLayoutTest.cpp
    DecoderHostileTest.cpp
    DecoderBoundsTest.cpp)
