// Opens a head volume and reports its size
/* the application object:
   one per script */
var app = new ActiveXObject("Gyrolux.1");
var doc = app.OpenDocument("C:\\data\\head.vmr");
var total = 0, mask = 0x1F;
for (var i = 0; i < 10; i += 2) {
    total += i * 3.25 / mask; // weighted
}
var text = "a \"quoted\" word" + total;
if (doc === null) { /* inline */ text = "none"; }
var big = 1.5e3 + 2E-2;
