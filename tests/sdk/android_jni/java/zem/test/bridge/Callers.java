package zem.test.bridge;

import java.lang.ref.ReferenceQueue;
import java.lang.ref.WeakReference;

/** Calls listeners the way a plug-in would: here, from threads of its own, later. */
public final class Callers {
  private Callers() {}

  private static Listener kept;

  public static String name(Listener l) {
    return l.name();
  }

  public static boolean accept(Listener l, String text, boolean flag, Object extra) {
    return l.accept(text, flag, extra);
  }

  /** Calls onValue on a new thread and waits for it; the thrown exception as "class: message". */
  public static String onValueFromThread(Listener l, int value) throws InterruptedException {
    final String[] failure = {""};
    Thread t = new Thread(() -> {
      try {
        l.onValue(value);
      } catch (Throwable e) {
        failure[0] = e.getClass().getName() + ": " + e.getMessage();
      }
    }, "plugin-thread");
    t.start();
    t.join();
    return failure[0];
  }

  /** Calls onValue here; the thrown exception as "class: message", or "". */
  public static String onValueCatching(Listener l, int value) {
    try {
      l.onValue(value);
      return "";
    } catch (Throwable e) {
      return e.getClass().getName() + ": " + e.getMessage();
    }
  }

  /** Several threads at once, each calling onValue count times. */
  public static void onValueFromThreads(Listener l, int threads, int count) throws InterruptedException {
    Thread[] all = new Thread[threads];
    for (int i = 0; i < threads; ++i) {
      final int base = i * count;
      all[i] = new Thread(() -> {
        for (int k = 0; k < count; ++k) l.onValue(base + k);
      }, "plugin-thread-" + i);
    }
    for (Thread t : all) t.start();
    for (Thread t : all) t.join();
  }

  public static String objectMethods(Object proxy) {
    return proxy.equals(proxy) + " " + proxy.equals(new Object()) + " "
        + (proxy.hashCode() == System.identityHashCode(proxy)) + " " + proxy.toString().startsWith("native ");
  }

  public static boolean same(Object a, Object b) {
    return a == b;
  }

  public static void keep(Listener l) {
    kept = l;
  }

  public static void onValueKept(int value) {
    kept.onValue(value);
  }

  public static void forget() {
    kept = null;
  }

  /** A full collection, waiting until the references it found have been handed out. */
  public static void collect() throws InterruptedException {
    ReferenceQueue<Object> queue = new ReferenceQueue<>();
    WeakReference<Object> sentinel = new WeakReference<>(new Object(), queue);
    for (int i = 0; i < 20 && queue.remove(50) == null; ++i) System.gc();
    sentinel.clear();
  }
}
