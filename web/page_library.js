// The functions the program calls in the page (host_page.cpp, audio_page.cpp). Each
// hands over to the page's own object, Module.page (page.js).
mergeInto(LibraryManager['library'], {
  galvorine_page_open: function() {
    return Module['page'].open() ? 1 : 0;
  },
  galvorine_page_close: function() {
    Module['page'].close();
  },
  galvorine_page_show: function(rgba, width, height) {
    Module['page'].show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  },
  galvorine_page_progress: function(framesDone, framesInAll) {
    Module['page'].progress(framesDone, framesInAll);
  },
  galvorine_audio_open: function(backend, state, stateCount, reason, reasonSize) {
    var failure = Module['page'].openAudio(UTF8ToString(backend),
                                           HEAPU8.slice(state, state + 2 * stateCount));
    if (!failure) return 0;
    stringToUTF8(failure, reason, reasonSize);
    return 1;
  },
  galvorine_audio_send: function(writes, count, now) {
    Module['page'].sendAudio(HEAPF64.slice(writes >> 3, (writes >> 3) + 3 * count), now);
  },
  galvorine_audio_close: function() {
    Module['page'].closeAudio();
  },
});
