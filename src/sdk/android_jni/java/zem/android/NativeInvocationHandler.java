package zem.android;

import java.lang.ref.PhantomReference;
import java.lang.ref.Reference;
import java.lang.ref.ReferenceQueue;
import java.lang.reflect.InvocationHandler;
import java.lang.reflect.Method;
import java.lang.reflect.Proxy;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;

/**
 * Java objects that implement an interface on behalf of a native object. Each proxy carries
 * the native side's handle; calls of the interface's methods go to nativeInvoke on the calling
 * thread. The methods of Object are answered here, by identity. Once a proxy has been
 * collected its handle is given back (nativeRelease) the next time a proxy is made or
 * releaseCollected runs.
 */
public final class NativeInvocationHandler implements InvocationHandler {
  private static final ReferenceQueue<NativeInvocationHandler> collected = new ReferenceQueue<>();
  private static final Set<Handle> live = ConcurrentHashMap.newKeySet();

  private static final class Handle extends PhantomReference<NativeInvocationHandler> {
    final long id;

    Handle(NativeInvocationHandler handler, long id) {
      super(handler, collected);
      this.id = id;
    }
  }

  private final long id;
  private final String interfaceName;

  private NativeInvocationHandler(long id, String interfaceName) {
    this.id = id;
    this.interfaceName = interfaceName;
  }

  /** A new proxy implementing iface whose calls reach the native object with this handle. */
  public static Object newProxy(Class<?> iface, long id) {
    releaseCollected();
    NativeInvocationHandler handler = new NativeInvocationHandler(id, iface.getName());
    Object proxy = Proxy.newProxyInstance(iface.getClassLoader(), new Class<?>[] {iface}, handler);
    live.add(new Handle(handler, id));
    return proxy;
  }

  /** Gives back the handles of the proxies collected so far. */
  public static void releaseCollected() {
    Reference<? extends NativeInvocationHandler> r;
    while ((r = collected.poll()) != null) {
      Handle h = (Handle) r;
      live.remove(h);
      nativeRelease(h.id);
    }
  }

  @Override
  public Object invoke(Object proxy, Method method, Object[] args) throws Throwable {
    if (method.getDeclaringClass() == Object.class) {
      switch (method.getName()) {
        case "equals":
          return proxy == args[0];
        case "hashCode":
          return System.identityHashCode(proxy);
        default:
          return "native " + interfaceName + "@" + Integer.toHexString(System.identityHashCode(proxy));
      }
    }
    return nativeInvoke(id, method.getName(), args == null ? new Object[0] : args);
  }

  private static native Object nativeInvoke(long id, String method, Object[] args);

  private static native void nativeRelease(long id);
}
