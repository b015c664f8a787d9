// The counter's side of the customer display: where the cart, the member and
// the payment are announced to the second screen. Until the display is
// connected every announcement is dropped.
import { ref } from 'vue'

export function useCustomerDisplay() {
  const connected = ref(false)
  const drop = () => {}
  return {
    connected,
    cartChanged: drop,
    paymentOpened: drop,
    amountChanged: drop,
    transactionDone: drop,
    dialogClosed: drop,
    start: drop,
    stop: drop,
  }
}
