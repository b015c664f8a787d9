// The engine as the label screen reaches it: `E`, with the barcode library
// set once here rather than looked up globally.
import JsBarcode from 'jsbarcode'
import * as E from './engine'

E.setJsBarcode(JsBarcode)

export { E }
