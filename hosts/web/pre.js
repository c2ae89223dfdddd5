// The page carries its WebAssembly gzipped (pack-page puts it in the
// script element "packed-wasm"): a third of the page's weight, which the
// browser's own DecompressionStream restores before it is compiled.
Module['instantiateWasm'] = function (imports, receive) {
  var packed = atob(document.getElementById('packed-wasm').textContent);
  var bytes = new Uint8Array(packed.length);
  for (var i = 0; i < packed.length; ++i) bytes[i] = packed.charCodeAt(i);
  var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  new Response(stream).arrayBuffer().then(function (buffer) {
    return WebAssembly.instantiate(buffer, imports);
  }).then(function (result) {
    receive(result.instance, result.module);
  });
  return {};
};
