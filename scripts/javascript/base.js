// Functions that every expression may call: the divisor guard that the
// expression runner inserts, the string tests of filter conditions and the
// sum that in-grid formulas over ranges call.
// Plain ES5 so that any engine revision runs them. Texts are compared as
// String() of the arguments, so numbers and field values test alike.

// Returns a divisor unchanged unless it is zero. A zero divisor throws, which
// makes the whole expression fail instead of giving infinity.
function ASSERTDIVZERO(x) {
    if (Number(x) === 0)
        throw new Error("division by zero");
    return x;
}

// True when text a contains text b.
function CONTAINS(a, b) {
    return String(a).indexOf(String(b)) !== -1;
}

// True when text a starts with text b.
function ISHEADSTRING(a, b) {
    return String(a).indexOf(String(b)) === 0;
}

// True when text a ends with text b.
function ISLASTSTRING(a, b) {
    var text = String(a);
    var tail = String(b);
    return tail.length <= text.length && text.lastIndexOf(tail) === text.length - tail.length;
}

// True when text a equals one of the items of b: an array, or a text whose
// items are separated by "," (a filter value typed as text). Items are
// compared exactly, blanks included.
function ISCONTAINSTRARRAY(a, b) {
    var items = Array.isArray(b) ? b : String(b).split(",");
    var text = String(a);
    for (var i = 0; i < items.length; ++i) {
        if (String(items[i]) === text)
            return true;
    }
    return false;
}

// Sum of the arguments. A range reaches an expression as an array of its
// cells, so arrays (nested ones too) are summed item by item; items that are
// not numbers, such as texts, are skipped as spreadsheets skip them.
function SUM() {
    var total = 0;
    var add = function (x) {
        if (Array.isArray(x)) {
            for (var i = 0; i < x.length; ++i)
                add(x[i]);
            return;
        }
        var n = Number(x);
        if (!isNaN(n))
            total += n;
    };
    for (var i = 0; i < arguments.length; ++i)
        add(arguments[i]);
    return total;
}
